/*
 * Wraps club::backup and club::restore with the messages of the backup window. backupNow reports
 * how many files were saved and their size. askAndRestore asks first and then hands over to
 * restoreWithUndo, which passes an undo reason so the current state is saved before restoring, and
 * reports where it went. A failed restore is sorted into busy, corruption or other, each with its
 * own message, and returns false.
 */
#include "utilities/Backups.h"

#include "core/Messages.h"

namespace utilities {

namespace {

const char kHelp[] = "Util_Res";

// Groups from the right. For 1234567, a comma goes before positions 1 and 4, giving "1,234,567".
std::string thousands(std::uint64_t n)
{
    const std::string digits = std::to_string(n);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text.push_back(',');
        text.push_back(digits[i]);
    }
    return text;
}

} // namespace

std::string sizeText(std::uint64_t bytes)
{
    // Rounds up to whole kilobytes: 0 bytes gives 0 KB, 1 byte gives 1 KB, and 1025 bytes give 2
    // KB.
    return thousands((bytes + 1023) / 1024) + " KB";
}

bool backupNow()
{
    auto taken = club::backup({}, "Pedido por el usuario");
    if (!taken) {
        core::ERRSIS("No fue posible hacer el respaldo:\r\n" + taken.status().toString());
        return false;
    }
    std::size_t files = 0;
    // Only files marked present are counted; each bool adds 0 or 1.
    for (const club::BackupFile &f : taken->files)
        files += f.present;
    core::QORMSG("IN",
                 "Se respaldaron " + std::to_string(files) + " archivos ("
                     + sizeText(taken->bytes()) + ") en la carpeta:\r\n" + taken->folder,
                 "Respaldo terminado",
                 kHelp);
    return true;
}

bool askAndRestore(const club::BackupInfo &chosen)
{
    // A damaged backup skips the question; restoreWithUndo shows the refusal.
    if (!chosen.damage.empty())
        return restoreWithUndo(chosen); // says why it cannot be
    if (!core::QORMSG("NY",
                      "Las tablas, indices y textos del club regresaran a como estaban el "
                          + chosen.taken + "\r\n(" + chosen.reason
                          + ").\r\nLo capturado despues de ese momento se perdera, aunque "
                            "antes respaldare la informacion como esta ahora.\r\n"
                            "Deseas restaurar este respaldo?",
                      "Restaurar respaldo",
                      kHelp))
        return false;
    return restoreWithUndo(chosen);
}

bool restoreWithUndo(const club::BackupInfo &chosen)
{
    if (!chosen.damage.empty()) {
        core::ERROR("El respaldo " + chosen.name + " esta danado y no se puede restaurar:\r\n"
                    + chosen.damage);
        return false;
    }
    club::RestoreOptions options;
    options.undoReason = "Antes de restaurar el respaldo del " + chosen.taken;
    club::BackupInfo undo;
    // On success, undo describes the backup made just before restoring; its time goes into the
    // message.
    const core::Status st = club::restore(chosen.name, options, &undo);
    if (st) {
        core::QORMSG("IN",
                     "La informacion quedo como estaba el " + chosen.taken
                         + ".\r\nLa que habia antes de restaurar quedo en el respaldo del "
                         + undo.taken + ".",
                     "Respaldo restaurado",
                     kHelp);
        return true;
    }
    if (st.isBusy()) {
        // The holder of the marker has been named already.
        if (st.message() != club::kWorkingAlone)
            core::ERROR("No es posible restaurar el respaldo mientras otra copia del sistema "
                        "tenga abierto el archivo: "
                        + st.message() + "\r\nPide que salgan del sistema e intentalo de nuevo");
    } else if (st.isCorruption()) {
        // The corruption message names the file and the reason club::restore gave.
        core::ERROR("El respaldo del " + chosen.taken + " esta danado y no se puede restaurar:\r\n"
                    + st.file() + ": " + st.message());
    } else {
        core::ERRSIS("No fue posible restaurar el respaldo:\r\n" + st.toString());
    }
    return false;
}

} // namespace utilities
