/*
 * Start-up forwards to the tree_seqs instance; no state is kept here.
 */
#include "st/trees.hpp"

namespace st::trees {

void initialize() { tree_seqs::initialize(); }

}  // namespace st::trees
