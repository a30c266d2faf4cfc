#pragma once

// Puts a test's system object in place of the real one for its lifetime,
// for each system's file layer (posix/system.h, windows/system.h): current
// is the function that holds the system the layer calls now.
namespace savestate {

template <typename System, System *&(*current)()> class Override {
public:
    explicit Override(System &replacement) : previous_(current()) { current() = &replacement; }
    ~Override() { current() = previous_; }
    Override(const Override &) = delete;
    Override &operator=(const Override &) = delete;

private:
    System *previous_;
};

}  // namespace savestate
