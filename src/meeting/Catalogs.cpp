/*
 * Adds rows to the player and concept catalogs, and edits one catalog record at a time through a
 * field buffer. appendRow brackets each new row between LOCKR calls, and appendPlayer and
 * appendConcept fill in their fields. CatalogEditor::begin opens its own copy of the table and
 * loads the buffer, either blank for an addition or from a record. switchToExisting can turn the
 * draft into an edit of a record whose key is typed. finish writes the buffer under lock and
 * closes the table; the destructor closes it if finish never ran. PlayerEditor keeps a blank quick
 * key as "|" in the table and shows it as a blank.
 */
#include "meeting/Catalogs.h"
#include "meeting/Text.h"

#include "core/Messages.h"
#include "core/Text.h"
#include "store/TableAccess.h"

#include <algorithm>
#include <cassert>

#include <functional>

namespace meeting {

namespace {

// Appends a row and fills it under its lock.
core::Status appendRow(const std::string &alias,
                       const std::function<core::Status(store::Table &)> &fill)
{
    store::Table *t = store::area(alias);
    if (!t)
        return core::Status::invalidArgument("no open table " + alias);
    STORE_RETURN_IF_ERROR(store::LOCKR(1, 0, alias));
    STORE_RETURN_IF_ERROR(store::LOCKR(1, -1, alias));
    // The fill's status is held back until the closing LOCKR has run, so a failed fill does not
    // skip the unlock.
    const core::Status st = fill(*t);
    STORE_RETURN_IF_ERROR(store::LOCKR(0, -1, alias));
    return st;
}

core::Status set(store::Table &t, const char *field, const std::string &value)
{
    // An unknown field name becomes an error naming both the table and the field, and nothing is
    // written.
    const int f = t.fieldIndex(field);
    return f < 0 ? core::Status::invalidArgument(t.baseName() + " has no field " + field)
                 : t.setString(f, value);
}

} // namespace

core::Status appendPlayer(const std::string &jugadorAlias,
                          const std::string &initials,
                          const std::string &name,
                          const std::string &shortKey)
{
    return appendRow(jugadorAlias, [&](store::Table &t) -> core::Status {
        STORE_RETURN_IF_ERROR(set(t, "INIC", initials));
        STORE_RETURN_IF_ERROR(set(t, "NOMB", name));
        const bool blank = isBlank(shortKey);
        // A blank quick key is stored as "|", the same form stored() writes and shown() turns back
        // into a blank.
        STORE_RETURN_IF_ERROR(set(t, "STAT", blank ? "|" : shortKey));
        const int rati = t.fieldIndex("RATI");
        return rati < 0 ? core::Status::invalidArgument("Jugador has no field RATI")
                        : t.setNumber(rati, 500);
    });
}

core::Status appendConcept(const std::string &conceptoAlias,
                           const std::string &key,
                           const std::string &description)
{
    return appendRow(conceptoAlias, [&](store::Table &t) -> core::Status {
        STORE_RETURN_IF_ERROR(set(t, "CLVE", key));
        return set(t, "DESC", description);
    });
}

} // namespace meeting

namespace meeting {

CatalogEditor::CatalogEditor(std::string keyField, std::string keyTag)
    : m_keyField(std::move(keyField))
    , m_keyTag(std::move(keyTag))
{}

CatalogEditor::~CatalogEditor()
{
    // A non-empty alias means begin succeeded and finish has not run, as when a dialog is
    // abandoned.
    if (!m_alias.empty())
        store::CIERRA(m_alias, m_callerArea);
}

store::Table &CatalogEditor::table()
{
    return *store::area(m_alias);
}

core::Status CatalogEditor::begin(const std::string &tableName, std::uint32_t recno)
{
    // The area current before the table is opened is handed to CIERRA when the table is closed.
    m_callerArea = store::currentArea();
    auto alias = store::ABREARCHIVO(tableName);
    if (!alias)
        return alias.status();
    m_alias = *alias;
    store::Table &t = table();
    // The key tag's order is set so that switchToExisting's seek looks up the editor's key field.
    STORE_RETURN_IF_ERROR(t.setOrder(m_keyTag));
    if (recno == 0) {
        m_buffer.blank(t);
        m_adding = true;
        m_recno = 0;
    } else {
        STORE_RETURN_IF_ERROR(t.goTo(recno));
        m_buffer.load(t);
        m_adding = false;
        m_recno = recno;
    }
    shown();
    return core::Status::ok();
}

core::Status CatalogEditor::switchToExisting(const std::string &key)
{
    // A blank key, or a key that is not found, leaves the draft and the adding state unchanged.
    if (isBlank(key))
        return core::Status::ok();
    store::Table &t = table();
    auto found = t.seek(key);
    if (!found)
        return found.status();
    if (!*found)
        return core::Status::ok();
    // m_switched records that an addition became an edit of the record that was found.
    m_switched = m_adding;
    m_adding = false;
    m_recno = t.recno();
    m_buffer.load(t);
    shown();
    return core::Status::ok();
}

core::Result<std::uint32_t> CatalogEditor::finish(bool accepted)
{
    assert(!m_alias.empty());
    store::Table &t = table();
    // stored() runs before either branch, so the buffer is in its stored form even when the dialog
    // is cancelled.
    stored();
    if (!accepted) {
        if (m_adding)
            STORE_RETURN_IF_ERROR(t.goTop());
    } else {
        if (m_adding)
            STORE_RETURN_IF_ERROR(store::LOCKR(1, 0, m_alias));
        else
            STORE_RETURN_IF_ERROR(t.goTo(m_recno));
        STORE_RETURN_IF_ERROR(store::LOCKR(1, -1, m_alias));
        const core::Status written = m_buffer.save(t);
        STORE_RETURN_IF_ERROR(store::LOCKR(0, -1, m_alias));
        STORE_RETURN_IF_ERROR(written);
        STORE_RETURN_IF_ERROR(t.flush());
        m_adding = false;
    }
    // The result is the record the table stands on: the one just written, or the one the dialog
    // showed.
    const std::uint32_t result = t.eof() ? 0 : t.recno();
    store::CIERRA(m_alias, m_callerArea);
    m_alias.clear();
    return result;
}

// ---- players ---------------------------------------------------------------------------

core::Status PlayerEditor::start(std::uint32_t recno, const std::string &initials)
{
    STORE_RETURN_IF_ERROR(begin("Jugador", recno));
    if (m_adding) {
        // A new player starts at rating 500, and the initials handed in are padded to four
        // characters.
        m_buffer["RATI"].number = 500;
        if (!initials.empty())
            m_buffer["INIC"].text = padded(initials, 4);
    }
    return core::Status::ok();
}

void PlayerEditor::shown()
{
    std::string &key = m_buffer["STAT"].text;
    if (key == "|")
        key.assign(1, ' ');
}

void PlayerEditor::stored()
{
    std::string &key = m_buffer["STAT"].text;
    if (isBlank(key))
        key.assign(1, '|');
}

bool JUGVCVE(PlayerEditor &editor)
{
    // An error from the lookup is reported through ERRSIS, but the field may still be left.
    const std::string key = padded(editor.m_buffer["INIC"].text, 4);
    if (const core::Status st = editor.switchToExisting(key); !st)
        core::ERRSIS(st.toString());
    return true;
}

bool JUGVCC(PlayerEditor &editor)
{
    // Only the first character counts as the quick key, and a blank key or "|" needs no check.
    const std::string key = core::textLeft(editor.m_buffer["STAT"].text, 1);
    if (isBlank(key) || key == "|")
        return true;
    store::Table &t = editor.table();
    // Seeking under the STAT order moves the record pointer, so the position is restored
    // afterwards under the INIC order.
    const std::uint32_t remembered = t.eof() ? 0 : t.recno();
    bool accepted = true;
    if (t.setOrder("STAT")) {
        auto found = t.seek(key);
        // A match on the record being edited is no conflict, while any match during an addition
        // is.
        if (found && *found && (editor.adding() || t.recno() != editor.recno())) {
            core::ERROR("El jugador: \"" + t.getTrimmed(t.fieldIndex("INIC"))
                            + "\" ya la tiene asignada",
                        "Actu_Jug_AE");
            accepted = false;
        }
    }
    (void)t.setOrder("INIC");
    if (remembered != 0)
        (void)t.goTo(remembered);
    return accepted;
}

// ---- concepts --------------------------------------------------------------------------

core::Status ConceptEditor::start(std::uint32_t recno)
{
    return begin("Concepto", recno);
}

bool CONCVCVE(ConceptEditor &editor)
{
    // Concept keys are padded to three characters before the lookup.
    const std::string key = padded(editor.m_buffer["CLVE"].text, 3);
    if (const core::Status st = editor.switchToExisting(key); !st)
        core::ERRSIS(st.toString());
    return true;
}

} // namespace meeting
