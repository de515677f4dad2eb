#pragma once

#include "store/Schema.h"

#include <cstddef>
#include <string>
#include <vector>

namespace resources {

// A file built into the program.
struct EmbeddedFile
{
    const char *name;
    const unsigned char *data;
    std::size_t size;
};

// The game timer's warnings, made for this program (scripts/make-sounds): "AvisoTorneo0.MP3"
// at the start of a countdown, "AvisoTorneo1.MP3" at one third, "AvisoTorneo2.MP3" at two
// thirds, "AvisoTorneoFin.MP3" when the time is over. Short MP3 files, mono.
const std::vector<EmbeddedFile> &embeddedSounds();

// The sounds of a new installation's "RECURSOS" folder, by file name.
store::PictureFiles installationSounds();

// Everything a new installation's "RECURSOS" folder gets: the pictures and the sounds.
store::PictureFiles installationFiles();

// Writes into `folder` (the installation's "RECURSOS", created when missing) each sound of
// installationSounds() that is not there. A sound that cannot be written is passed over: the
// timer is only silent without it. Returns how many were written.
int layDownMissingSounds(const std::string &folder);

} // namespace resources
