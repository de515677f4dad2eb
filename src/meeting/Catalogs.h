#pragma once

#include "core/Status.h"

#include <string>
#include <utility>

namespace meeting {

// A new player as the players catalog stores one: rating 500, and the vertical bar for a
// blank short key. REQUIRES: `Jugador` open under `jugadorAlias`.
core::Status appendPlayer(const std::string &jugadorAlias,
                          const std::string &initials,
                          const std::string &name,
                          const std::string &shortKey);

// A new concept of the club's account. REQUIRES: `Concepto` open under `conceptoAlias`.
core::Status appendConcept(const std::string &conceptoAlias,
                           const std::string &key,
                           const std::string &description);

} // namespace meeting

#include "meeting/RecordBuffer.h"

#include <cstdint>

namespace meeting {

// The state of a catalog's add/edit dialog: an adding flag, the row being edited, a record
// buffer, and a cursor of its own on the table, apart from any cursor the caller holds.
// Nothing is locked while the dialog is open; finish() writes every field at once.
class CatalogEditor
{
public:
    CatalogEditor(const CatalogEditor &) = delete;
    CatalogEditor &operator=(const CatalogEditor &) = delete;
    virtual ~CatalogEditor(); // closes the cursor

    bool adding() const { return m_adding; }
    std::uint32_t recno() const { return m_recno; }
    RecordBuffer &buffer() { return m_buffer; }
    const RecordBuffer &buffer() const { return m_buffer; }
    const std::string &alias() const { return m_alias; }

    // Set when a key typed while adding turned the dialog into an edit: the dialog beeps.
    // Reading it clears it.
    bool takeSwitchedFromAdding() { return std::exchange(m_switched, false); }

    // Ends the dialog. Cancelled: nothing is written, and an addition moves to the first
    // row in key order. Accepted: an addition appends a row; the row is locked, every field
    // of the buffer written, unlocked and flushed. Returns the cursor's row number and
    // closes the cursor. Call once.
    core::Result<std::uint32_t> finish(bool accepted);

protected:
    CatalogEditor(std::string keyField, std::string keyTag);
    // Opens the cursor and loads row `recno`, or blanks the buffer for an addition (0).
    core::Status begin(const std::string &table, std::uint32_t recno);
    // When `key` is held by a row, the dialog edits that row from now on. Never refuses.
    core::Status switchToExisting(const std::string &key);
    // After loading or blanking: adjust the buffer to how the dialog shows it.
    virtual void shown() {}
    // Before writing or on cancel: adjust the buffer to how the table stores it.
    virtual void stored() {}

    store::Table &table();

    std::string m_keyField;
    std::string m_keyTag;
    std::string m_alias;
    int m_callerArea = 0;
    bool m_adding = false;
    bool m_switched = false;
    std::uint32_t m_recno = 0;
    RecordBuffer m_buffer;
};

// The players catalog's edit dialog (`JUGADOREDIT`): cursor on `Jugador` in `INIC` order.
// The buffer's `STAT` holds the short key as shown: the stored vertical bar reads as a blank.
class PlayerEditor : public CatalogEditor
{
public:
    PlayerEditor()
        : CatalogEditor("INIC", "INIC")
    {}
    // `recno` 0 adds a player with rating 500, its initials pre-filled with `initials`.
    core::Status start(std::uint32_t recno, const std::string &initials = {});

    std::string initials() const { return buffer()["INIC"].text; }

protected:
    void shown() override;
    void stored() override;
    friend bool JUGVCVE(PlayerEditor &editor);
    friend bool JUGVCC(PlayerEditor &editor);
};

// Validation of the initials: existing initials turn the dialog into an edit of that
// player. Always accepts.
bool JUGVCVE(PlayerEditor &editor);
// Validation of the short key: refuses (with the message through ERROR) a key that another
// player holds; while adding, any holder counts. A blank key is always accepted.
bool JUGVCC(PlayerEditor &editor);

// The concepts catalog's edit dialog (`CONCEPTOEDIT`): cursor on `Concepto` in `CLVE` order,
// with no filter, so the reserved key "@@@" is found too.
class ConceptEditor : public CatalogEditor
{
public:
    ConceptEditor()
        : CatalogEditor("CLVE", "CLVE")
    {}
    core::Status start(std::uint32_t recno);
    friend bool CONCVCVE(ConceptEditor &editor);
};

// Validation of the key: an existing key turns the dialog into an edit of that concept.
// Always accepts.
bool CONCVCVE(ConceptEditor &editor);

// The key of the club's tax rows, hidden from the concepts list.
inline constexpr char kTaxConcept[] = "@@@";

} // namespace meeting
