/*
 * Prints a SharedText as its viewed text; an empty one prints nothing.
 */
#include "model/shared_text.hpp"

#include <ostream>

namespace tidewall::model {

std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.view(); }

}  // namespace tidewall::model
