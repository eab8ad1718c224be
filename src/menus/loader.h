// Loading one of the mod's SWF movies into a game movie through an
// ActionScript 3 flash.display.Loader added to the movie's root.
#pragma once

#include "host/scaleform.h"

namespace vantory {

// Creates the loader, stores it under `memberPath` when one is given, adds it
// to "root" and asks it to load `swfName`. With `inAppDomain` the load gets a
// LoaderContext on the game movie's own application domain, so that the
// mod's classes are defined where the game movie can reach them; without,
// Null. True when the load request was made; loading itself is the
// runtime's, and asynchronous.
bool CreateLoader(Movie& movie, const char* swfName, const char* memberPath, bool inAppDomain);

}  // namespace vantory
