#pragma once

#include "core/platform/handover.h"

namespace morvane {

class SingleInstance;

// How a start of the window program goes on.
enum class WindowStart {
    Open,       // this process holds the data folder: open the window
    HandedOver, // the window already open took the paths: exit
    Cancelled,  // another window holds the folder and the user gave up: exit without a window
};

// Hands the paths, with their range and node, to the window already open for the data folder,
// or takes the folder for a window of this process. While another live window holds the folder
// and does not answer, asks (through the prompter) whether to wait for it, end it or give up: a
// second window never opens beside it.
WindowStart claim_window(SingleInstance& instance, const Handover& handover);

} // namespace morvane
