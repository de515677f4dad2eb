/*
 * Fills an installation's "RECURSOS" folder with the built-in timer sounds. The sounds come from
 * embeddedSounds() and are either handed back as a map by file name (alone, or joined with
 * installationPictures() for a new installation) or written straight to disk. Only missing files
 * are written, so running it again over a complete folder writes nothing.
 */
#include "resources/Sounds.h"

#include "resources/Pictures.h"

#include <filesystem>
#include <fstream>

namespace resources {

store::PictureFiles installationSounds()
{
    store::PictureFiles files;
    for (const EmbeddedFile &f : embeddedSounds())
        files[f.name].assign(f.data, f.data + f.size);
    return files;
}

store::PictureFiles installationFiles()
{
    store::PictureFiles files = installationPictures();
    files.merge(installationSounds());
    return files;
}

int layDownMissingSounds(const std::string &folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder, ec);
    int written = 0;
    for (const EmbeddedFile &f : embeddedSounds()) {
        const fs::path path = fs::path(folder) / f.name;
        // A file already in place is never rewritten; an error while checking counts as absent.
        if (fs::exists(path, ec))
            continue;
        // Written under another name and renamed: another copy starting a countdown at the
        // same moment never plays half a file.
        const fs::path partial = fs::path(folder) / (std::string(f.name) + ".parcial");
        bool whole = false;
        {
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char *>(f.data), std::streamsize(f.size));
            out.flush();
            // False when any write or the flush failed, so a half-written file is never renamed
            // into place.
            whole = bool(out);
        }
        if (whole)
            fs::rename(partial, path, ec);
        // The partial file goes whenever its write or its rename failed; only a sound that reached
        // its final name is counted.
        if (!whole || ec)
            fs::remove(partial, ec);
        else
            ++written;
    }
    return written;
}

} // namespace resources
