#pragma once

namespace vantory {

struct GFxValue;
class MovieView;

// Called by the script extender for every Scaleform movie the game creates.
bool RegisterScaleformCallback(MovieView* view, GFxValue* pluginObject);

}  // namespace vantory
