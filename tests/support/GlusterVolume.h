#pragma once

#include <string>
#include <vector>

namespace testsupport {

// A real network file system on this machine: a private glusterd, one volume served from a
// brick under kGlusterBase, and FUSE mounts of it, each its own client process, standing
// for the computers of a club. Everything it started (mounts, brick, glusterd) is ended by
// the destructor, also after a failed test, through the process ids in its pid files;
// leftovers of a run that was killed are ended by the next one (cleanLeftovers()).
// REQUIRES: root, /dev/fuse and the GlusterFS programs (unavailableReason()).
class GlusterVolume
{
public:
    static constexpr char kGlusterBase[] = "/tmp/zarvendo-gluster";

    // Empty when this machine can serve and mount a volume; otherwise a line that says why
    // not, for a skipped test.
    static std::string unavailableReason();
    // Unmounts, stops and ends what an earlier run left under kGlusterBase.
    static void cleanLeftovers();

    // Starts glusterd and creates and starts the volume; error() says what failed.
    GlusterVolume();
    ~GlusterVolume();
    GlusterVolume(const GlusterVolume &) = delete;
    GlusterVolume &operator=(const GlusterVolume &) = delete;

    const std::string &error() const { return m_error; }

    // Mounts the volume at kGlusterBase/NAME, with the client's defaults or with
    // direct-io-mode=enable; returns the mount point, or empty (error() says why).
    std::string mount(const std::string &name, bool directIo);
    // Unmounts every mount made.
    void unmountAll();
    // `gluster volume set` of an option of the volume.
    bool set(const std::string &option, const std::string &value);

private:
    bool gluster(const std::vector<std::string> &args);

    std::string m_address;
    std::string m_error;
    std::vector<std::string> m_mounts;
};

} // namespace testsupport
