#pragma once
// The destination of a run. A regular file, also one named through links, is written as a
// new file in its folder and takes the destination's place only in commit(), so a run that
// fails or is killed never leaves a partial file under the destination's name. Devices and
// FIFOs are written in place, and so is a writable file in a folder that takes no new file.

#include <cstdio>
#include <string>

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // A stream to write the destination; nullptr when it cannot be written.
    std::FILE* open(const std::string& path);
    // After the stream is closed: the new file takes the destination's place. False when that
    // failed; the new file is gone then.
    bool commit();
    // Drops the new file, if there is one.
    void discard();

  private:
    // Each returns a descriptor for the stream, or -1.
    int open_unnamed(unsigned mode);
    int open_named(unsigned mode);
    void set_temp(std::string name);

    std::string target_;  // the file the destination names, links followed
    std::string temp_;    // the new file's hidden name; empty while it has none
    int unnamed_ = -1;    // the new file while it has no name at all
    bool replacing_ = false;
};

// Removes the new file of the run in progress if it has a name. Safe in a signal handler.
void discard_pending_output() noexcept;
