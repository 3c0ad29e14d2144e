// The column and row rings for one scope: built on entry, freed on exit the way the window
// frees them when it closes.
#pragma once

#include "world/unittolvar.h"

class Rings {
public:
    Rings() { unittolvar::Aufbau(); }
    ~Rings() { unittolvar::Abbau(); }
    Rings(const Rings&) = delete;
    Rings& operator=(const Rings&) = delete;
};
