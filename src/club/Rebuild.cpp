/*
 * Checks at start-up that the support libraries, data files and index files are in place and, in
 * mode 1 or when an index file is missing, rebuilds. The rebuild takes the marker of working
 * alone, optionally a backup, deletes every .CDX, counts the rows of each DBF, then packs and
 * re-creates every tag (INDEXAR, INDEXA) before CALRATINGS recomputes ratings and balances. The
 * steps share the module State: `expected` is set from the counts, `indexed` grows as tags finish,
 * and `rows` hands the Juegos count to CALRATINGS. The animation frame also lives there and
 * outlasts a rebuild.
 */
#include "club/Rebuild.h"

#include "club/Backup.h"
#include "club/Ratings.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "store/Schema.h"
#include "store/TableAccess.h"

#include <cassert>
#include <cmath>
#include <dlfcn.h>
#include <map>

namespace club {

// The rules over the history are written in the engine's own terms.
using namespace store;
using core::Date;
using core::Status;

namespace {

// Module state of the rebuild.
struct State
{
    // Sum over indexed data files of rows times that file's tag count; it is meter 10's total.
    std::uint64_t expected = 0;                // rows × tags to index
    // Rows of the tags finished so far; a tag adds its table's row count once it is built, so it
    // ends equal to `expected`.
    std::uint64_t indexed = 0;                 // REGACT
    // Starting at -1 makes the first advanceAnimation show frame 0.
    int frame = -1;                            // the animation: once per program run, never reset
    // Keyed by the names in dataFiles(), so RESTAURAR reads the games count as "Juegos.DBF".
    std::map<std::string, std::uint32_t> rows; // rows of each data file, as last counted
};

// A function-local static: one State for the whole run, built on first use.
State &state()
{
    static State s;
    return s;
}

// The cast to unsigned char keeps toupper defined for bytes above 127.
std::string upper(std::string s)
{
    for (char &c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool endsWith(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void showFrame(RebuildProgress &progress, int frame)
{
    progress.animationFrame(frame);
}

// Counts the rebuild tags whose table name plus ".DBF" matches `dataFile` ignoring case; a file
// with no tags gives 0.
int tagsOf(const std::string &dataFile)
{
    int n = 0;
    for (const auto &t : rebuildTags())
        if (upper(t.table + ".DBF") == upper(dataFile))
            ++n;
    return n;
}

} // namespace

std::string framePicture(int frame)
{
    // Frames -1, 0, 1 and 10 all fall here and get an empty picture.
    if (frame < 2 || frame > 9)
        return {};
    return "INDEXA" + std::to_string(frame);
}

void advanceAnimation(RebuildProgress &progress)
{
    int &frame = state().frame;
    // The frame runs 0 through 10, then back to 0; from -1 it goes to 0.
    frame = frame > 9 ? 0 : frame + 1;
    showFrame(progress, frame);
}

void followAnimation(RebuildProgress &progress, std::uint64_t row, std::uint64_t rows)
{
    if (rows == 0)
        return;
    int &frame = state().frame;
    // Splits the rows into ten steps, e.g. 250 rows give a step of 25, so row 60 gives floor(2.4)
    // = 2. A callback moves at most one frame, even when it passes several thresholds.
    const double step = double(rows) / 10;
    if (std::floor(double(row) / step) > frame) {
        ++frame;
        // floor reaches 10 at the last row, so the frame can reach 10, which is shown as 0.
        showFrame(progress, frame >= 0 && frame <= 9 ? frame : 0);
    }
}

const std::vector<SupportFile> &supportFiles()
{
    static const std::vector<SupportFile> kFiles = {
        {"libQt6PrintSupport.so.6",
         "posiblemente no podras ver \"Vistas previas\" o enviar reportes a la pantalla"},
        {"libfreeimage.so.3",
         "posiblemente no podras entrar a las ventanas que contengan imagenes o fotos"},
    };
    return kFiles;
}

// RTLD_NOLOAD only finds an object that is already loaded, without loading it. The second dlopen
// really loads it, locally, so no symbols are made global. Each handle is closed at once because
// only the success of dlopen is wanted.
bool libraryAvailable(const std::string &file)
{
    // Already loaded (the desktop program links both), or found where the loader looks.
    if (void *h = dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
        dlclose(h);
        return true;
    }
    void *h = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!h)
        return false;
    dlclose(h);
    return true;
}

const std::vector<DataFile> &dataFiles()
{
    // An empty index file means the table has no indexes. The .FPT entry must exist, but step 7
    // skips it because it does not end in DBF.
    static const std::vector<DataFile> kFiles = {
        {"Jugador.DBF", "Jugador.CDX"},
        {"Juegos.DBF", "Juegos.CDX"},
        {"Ratings.DBF", "Ratings.CDX"},
        {"IngEgrSe.DBF", "IngEgrSe.CDX"},
        {"CtasClub.DBF", "CtasClub.CDX"},
        {"TorneosR.DBF", ""},
        {"TorParti.DBF", ""},
        {"Concepto.DBF", "Concepto.CDX"},
        {"Textos.DBF", ""},
        {"Textos.FPT", ""},
    };
    return kFiles;
}

const std::vector<RebuildTag> &rebuildTags()
{
    // Built once. Tags come out table by table, so the tags of one table are consecutive, which
    // INDEXAR relies on to open each table once.
    static const std::vector<RebuildTag> kTags = [] {
        const std::map<std::string, std::string> descriptions = {
            {"Jugador STAT", "Jugadores por Identificador e Iniciales"},
            {"Jugador INIC", "Jugadores por Iniciales"},
            {"Juegos FECH", "Juegos jugados por fecha de reunion"},
            {"Ratings FECH", "Desempe\u00f1os por fecha de reunion"},
            {"IngEgrSe FECH",
             "Otros Ingresos/Egresos de participantes por fecha de reunion y Jugador"},
            {"CtasClub FECH", "Cuentas del club por fecha de reunion y Clave de Concepto"},
            {"Concepto CLVE", "Conceptos para Cuentas del club por Clave de Concepto"},
        };
        std::vector<RebuildTag> tags;
        for (const TableSpec &table : schema())
            for (const TagSpec &tag : table.tags) {
                // Keyed as "Table TAG", e.g. "Juegos FECH".
                const auto d = descriptions.find(table.name + " " + tag.name);
                assert(d != descriptions.end());
                tags.push_back({table.name, tag.name, tag.expression, d->second});
            }
        return tags;
    }();
    return kTags;
}

RebuildOutcome RESTAURAR(int mode, RebuildProgress &progress, const RebuildOptions &options)
{
    core::Session &session = core::Session::instance();
    const std::string folder = session.DIRESTESIST;
    auto present
        = [&](const std::string &file) { return fileSystem().exists(findFile(folder, file)); };

    // A restore cut short is carried through before anything looks at the files. When it
    // cannot be, the club is not locked out: the program starts to read only, until the
    // backup named is restored.
    if (const Status st = finishInterruptedRestore(); !st) {
        const std::string failed
            = "No fue posible terminar de restaurar el respaldo:\r\n" + st.toString();
        // Only the start-up check falls back to read-only; a requested rebuild stops with Failed.
        if (mode != 0) {
            core::ERROR(failed);
            return RebuildOutcome::Failed;
        }
        session.readOnly = "El sistema solo permite consultar la informacion: no pudo terminar "
                           "de restaurar un respaldo.\r\n"
                           + restoreAdvice();
        core::ERROR(failed + "\r\nEl sistema inicia solo para consultar la informacion");
        return RebuildOutcome::ReadOnly;
    }

    // 1. Support files: a warning each, and on.
    for (const SupportFile &s : supportFiles())
        if (!options.supportFilePresent(s.file)) {
            progress.beep();
            core::QORMSG("AL",
                         "Al no contar con el archivo: \"" + s.file + "\",\r\n" + s.consequence
                             + ".",
                         "Falta un archivo para trabajar con este sistema",
                         "IX1V");
        }
    // 2. Data files: without one there is nothing to work on.
    for (const DataFile &d : dataFiles())
        if (!present(d.file)) {
            core::ERROR("No existe el archivo:\r\n" + d.file + "\r\nSe abandona el sistema");
            session.fatal();
            return RebuildOutcome::Abandoned;
        }
    // 3. Index files: the first one missing turns the check into a rebuild.
    for (const DataFile &d : dataFiles())
        if (!d.indexFile.empty() && !present(d.indexFile)) {
            progress.beep();
            core::QORMSG("IN",
                         "No existe el archivo\r\n" + d.indexFile
                             + "\r\nProcedere a reordenar y reconstruir archivos.",
                         "FALTA UN ARCHIVO",
                         "Util_Reo");
            // Only the first missing index file is reported; the rest are deleted and rebuilt
            // anyway.
            mode = 1;
            break;
        }
    // Any mode other than 1 that found every index file ends here, with nothing rebuilt.
    if (mode != 1)
        return RebuildOutcome::Checked;

    // 5. Alone on the data.
    CIERRA();
    if (!TODOSFUERA("M"))
        return RebuildOutcome::Refused;

    // Every failure after the marker is taken releases it with "D" and closes all tables.
    auto fail = [&](const Status &st) {
        core::ERRSIS("No fue posible reconstruir la informacion:\r\n" + st.toString());
        TODOSFUERA("D");
        CIERRA();
        return RebuildOutcome::Failed;
    };

    // Nothing changes before the backup is taken, when one is asked for.
    if (!options.backupReason.empty())
        if (auto taken = backup({}, options.backupReason); !taken) {
            core::ERRSIS("No fue posible respaldar la informacion antes de reordenar:\r\n"
                         + taken.status().toString());
            TODOSFUERA("D");
            CIERRA();
            return RebuildOutcome::Failed;
        }

    // 6. Every index file goes; one that cannot be deleted is passed over.
    if (auto names = fileSystem().list(folder))
        for (const std::string &name : *names)
            if (endsWith(upper(name), ".CDX"))
                fileSystem().remove(folder + name);

    // 7. Rows to index.
    State &s = state();
    s.expected = 0;
    // A file without an index file is still counted into `rows` but adds nothing to `expected`;
    // e.g. 1000 rows and one tag add 1000.
    for (const DataFile &d : dataFiles()) {
        if (!endsWith(upper(d.file), "DBF"))
            continue;
        auto alias = ABREARCHIVO(d.file, true, false, true);
        if (!alias)
            return fail(alias.status());
        auto count = area(*alias)->recordCount();
        // The table is closed before the count is checked, so a failed count leaves nothing open.
        CIERRA(*alias);
        if (!count)
            return fail(count.status());
        s.rows[d.file] = *count;
        if (!d.indexFile.empty())
            s.expected += std::uint64_t(*count) * std::uint64_t(tagsOf(d.file));
    }

    // 8. Marked afresh for the rebuild proper.
    TODOSFUERA("D");
    if (!TODOSFUERA("M"))
        return RebuildOutcome::Refused;

    // 9. The dialog: indexes, then ratings and balances.
    s.indexed = 0;
    Status st;
    // `st` is captured by reference, so an error found inside the dialog is acted on after it
    // closes. CALRATINGS runs only if indexing succeeded.
    progress.run([&] {
        st = INDEXAR(s.expected, progress);
        if (st)
            st = CALRATINGS(progress, s.rows["Juegos.DBF"]);
    });
    if (!st)
        return fail(st);

    // 10. Done.
    progress.tone(1000, 4);
    progress.tone(1500, 4);
    progress.tone(1000, 4);
    core::QORMSG("IN", "Procedimiento de reordenacion\r\nTERMINADO", {}, "Util_Reo");
    TODOSFUERA("D");
    CIERRA();
    return RebuildOutcome::Rebuilt;
}

Status INDEXAR(std::uint64_t total, RebuildProgress &progress)
{
    State &s = state();
    s.expected = total;
    progress.indexMeter(s.indexed, total);
    const auto &tags = rebuildTags();
    // `i` is advanced only by the inner loop, which walks the consecutive tags of one table, so
    // each table is opened and packed once.
    for (std::size_t i = 0; i < tags.size();) {
        const std::string table = tags[i].table;
        auto alias = ABREARCHIVO(table, false, false, true);
        if (!alias)
            return alias.status();
        Status st = [&]() -> Status {
            Table &t = *area(*alias);
            // Packing comes first, so the counts and the tags cover the rows left after packing.
            STORE_RETURN_IF_ERROR(t.pack());
            for (; i < tags.size() && tags[i].table == table; ++i) {
                auto rows = t.recordCount();
                if (!rows)
                    return rows.status();
                progress.indexText(std::to_string(*rows) + " " + tags[i].description);
                STORE_RETURN_IF_ERROR(INDEXA(tags[i].key, tags[i].tag, progress));
            }
            return Status::ok();
        }();
        // Closed even when packing or a tag failed; the error is returned only afterwards.
        CIERRA(*alias);
        STORE_RETURN_IF_ERROR(st);
    }
    progress.indexText("Reconstruccion de indices: TERMINADO");
    return Status::ok();
}

Status INDEXA(const std::string &key, const std::string &tag, RebuildProgress &progress)
{
    State &s = state();
    Table *t = current();
    if (!t)
        return Status::invalidArgument("INDEXA needs a current table");
    // The animation moves once per tag before that tag is built, then follows its progress.
    advanceAnimation(progress);
    progress.processEvents();
    auto rows = t->recordCount();
    if (!rows)
        return rows.status();
    // A tag left by an index file that could not be deleted is built afresh.
    for (const auto &name : t->tagNames())
        if (upper(name) == upper(tag))
            STORE_RETURN_IF_ERROR(t->deleteTag(name));
    // The meter shows `before + done`, e.g. 500 + 30 = 530 while this tag is at row 30.
    const std::uint64_t before = s.indexed;
    STORE_RETURN_IF_ERROR(
        t->createTag(tag, key, {}, false, [&](std::uint32_t done, std::uint32_t count) {
            progress.indexMeter(before + done, s.expected);
            followAnimation(progress, done, count);
            progress.processEvents();
        }));
    // Adding the row count once per tag keeps `indexed` in step with `expected`'s rows × tags.
    s.indexed += *rows;
    progress.indexMeter(s.indexed, s.expected);
    return Status::ok();
}

Status CALCTASCLUB(bool exclusive)
{
    // `exclusive` inverts into the shared flag, so a default call opens the table shared.
    auto alias = ABREARCHIVO("CtasClub", !exclusive);
    if (!alias)
        return alias.status();
    // Registered under CTASCLUB so the caller can find and close it. When a field is missing the
    // table stays open too.
    core::Session::instance().aliases["CTASCLUB"] = *alias;
    Table &t = *area(*alias);
    const int ingr = t.fieldIndex("INGR");
    const int egre = t.fieldIndex("EGRE");
    const int sldo = t.fieldIndex("SLDO");
    if (ingr < 0 || egre < 0 || sldo < 0)
        return Status::invalidArgument("CtasClub lacks a field of the balances");
    STORE_RETURN_IF_ERROR(t.goTop());
    // A running total, e.g. rows of INGR 100, EGRE 30 and INGR 0, EGRE 50 get SLDO 70, then 20.
    double balance = 0;
    while (!t.eof()) {
        STORE_RETURN_IF_ERROR(LOCKR(1, -1, *alias));
        balance = balance + t.getNumber(ingr) - t.getNumber(egre);
        const Status st = t.setNumber(sldo, balance);
        // The lock is released before the write's status is checked, so a failed write does not
        // leave the row locked.
        STORE_RETURN_IF_ERROR(LOCKR(0, -1, *alias));
        STORE_RETURN_IF_ERROR(st);
        STORE_RETURN_IF_ERROR(t.skip(1));
    }
    return Status::ok();
}

} // namespace club
