// Tree nodes of the analyzer's program model.  The programs build no trees;
// what remains is the start-up of the module's node sequences, whose
// statistics stay empty.
#pragma once

#include "utils/sequences.hpp"

namespace st::trees {

struct tree_rec;
using tree = const tree_rec*;

using tree_seqs = utils::sequences::instance<tree, sizeof(tree), 8, "Tree_Seqs">;

// Start-up (idempotent): the statistics of the node sequences.
void initialize();

}  // namespace st::trees
