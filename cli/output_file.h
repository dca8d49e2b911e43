// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// How qel-render writes a file it was asked to write, and nothing else:
// the output is checked before any work, written to a temporary file that
// no one else can have made or linked (created exclusively, beside the
// output, never through a link), and only then put in the output's place,
// keeping the mode (and where it can, the owner) of a file it replaces and
// the other names of a file with hard links. A temporary file never
// outlives the program: it is removed when the write fails, when the
// program is interrupted or terminated, and when a library ends it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <string>

// An output path, checked: its folder exists and the user may create files
// in it; a file already there is a regular file (not a symbolic link, which
// is not followed) that the user may write.
struct OutputTarget {
    std::string path;
    bool exists = false;
    struct stat existing {};  // the file there, when it exists
};

// Throws CliError naming the output and the reason.
OutputTarget check_output(const std::string& path);

// check_output for many outputs (the frames of an animation), each folder
// checked once for the outputs that follow in it.
class OutputChecks {
public:
    OutputTarget check(const std::string& path);

private:
    std::string folder_;
    struct stat folder_stat_ {};
};

// The temporary file a writer fills. Created exclusively with a short
// random name in the output's folder, readable and writable by the user
// alone until it takes the output's place.
class TemporaryOutput {
public:
    explicit TemporaryOutput(const OutputTarget& target);
    ~TemporaryOutput();  // removes the file unless it was put in place
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    std::FILE* file() const { return file_; }
    const std::string& path() const { return path_; }

    // Flushes and closes the file, then puts it in the output's place: the
    // mode of the file it replaces (or of a new file), renamed over it; a
    // file with other hard links is rewritten in place so that every name
    // keeps seeing it. Throws CliError; the output is then untouched (or,
    // rewritten in place, possibly incomplete, as the message says).
    void commit();

private:
    void rewrite_in_place(int fd);

    OutputTarget target_;
    std::string path_;
    std::FILE* file_ = nullptr;
    int slot_ = -1;  // in the list of files removed on a signal
};

// Removes the temporary files of this process and ends it as the signal
// would have: installed for SIGINT, SIGTERM, SIGHUP and SIGQUIT, before any
// other thread starts (threads inherit the signals held). A write past the
// file size limit (SIGXFSZ) fails instead, with a message.
void remove_temporary_files_on_signals();
