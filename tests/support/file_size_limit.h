// A file-size limit for a stretch of a test: the soft RLIMIT_FSIZE of the test's
// own process, with SIGXFSZ ignored as the project's programs ignore it, so that a
// write past the limit fails with EFBIG after writing what fits. The limit and the
// signal's disposition are as before once the object goes.
//
// The tests of whole programs set the limit in the child instead and leave the
// signal at its default there (ProcessOptions::fileSizeLimit), so that a program
// that forgets to ignore it dies of it.
#pragma once

#include <csignal>
#include <stdexcept>

#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        if (getrlimit(RLIMIT_FSIZE, &old_) != 0)
            throw std::runtime_error("cannot read the file-size limit");
        struct rlimit limit = old_;
        limit.rlim_cur = bytes;
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            throw std::runtime_error("cannot set the file-size limit");
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit old_ {};
    void (*old_handler_)(int) = SIG_DFL;
};
