// Syntax trees of the analyzer's program model.  The programs build no
// trees; the module is kept for its failure name.
#pragma once

#include "utils/exceptions.hpp"

namespace st::syntax_trees {

UTILS_DECLARE_EXCEPTION(syntax_error, utils::exceptions::exception, "ST.SYNTAX_TREES.SYNTAX_ERROR");

}  // namespace st::syntax_trees
