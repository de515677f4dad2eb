#pragma once

#include <ostream>
#include <string>

namespace admin {

// `backup DIR`: a backup of every table, index and memo file of the installation (and its
// open tournament's file) into DIR/Respaldos/AAAAMMDD-HHMMSS; the backup's name and size on
// `out`. Returns the process exit status (0 when made).
int backup(const std::string &folder, std::ostream &out, std::ostream &err);

// `backups DIR`: the backups of the installation, newest first, one a line: name, moment,
// files, size and reason; a damaged one as its name and why.
int listBackups(const std::string &folder, std::ostream &out, std::ostream &err);

// `restore DIR BACKUP`: puts the installation back as it was in backup BACKUP (a name
// listed by `backups`), after backing up the installation as it is. Refused (exit 1,
// nothing changed) while another copy of the program has the tables open.
int restore(const std::string &folder,
            const std::string &name,
            std::ostream &out,
            std::ostream &err);

// `import-installation DIR OLD_DIR`: the data of the version 3 installation in OLD_DIR
// carried into the installation DIR as its first start does once the user has confirmed
// it: the same checks and messages, nothing emptied before every check has passed, the
// tables replaced backed up first, OLD_DIR only read. Once imported, the first start of
// this version in DIR is marked dealt with (for the user running the tool), so that the
// desktop program's next start rebuilds without offering the import again. Returns the
// exit status: 0 imported, 1 refused or failed (nothing changed), 2 no such folder.
int importInstallation(const std::string &folder,
                       const std::string &oldFolder,
                       std::ostream &out,
                       std::ostream &err);

} // namespace admin
