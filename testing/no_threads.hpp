// Makes every thread this process creates fail while a Scope lives: new threads get a stack
// larger than the address space (glibc's default thread attributes), so pthread_create fails as
// it does when the system has no room for another thread. Threads that run already go on.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <stdexcept>

namespace no_threads {

class Scope {
public:
    Scope() {
        if (pthread_getattr_default_np(&saved_) != 0)
            throw std::runtime_error("no default attributes");
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t{1} << 60);
        int rc = pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
        if (rc != 0) throw std::runtime_error("cannot set the default thread attributes");
    }
    ~Scope() {
        pthread_setattr_default_np(&saved_);
        pthread_attr_destroy(&saved_);
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    pthread_attr_t saved_;
};

}  // namespace no_threads
