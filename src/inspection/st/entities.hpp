// Entities of the analyzer's program model.  The programs create no
// entities; what remains is the start-up of the module's containers: the
// statistics of its entity and type sequences and the pool of its entity
// mappings, "Entities.Mappings-Hash_Mappings_Pool", which stay empty.
#pragma once

#include "utils/sequences.hpp"

namespace st::entities {

struct entity_rec;
struct type_entity_rec;
using entity = const entity_rec*;
using type_entity = const type_entity_rec*;

using entity_seqs = utils::sequences::instance<entity, sizeof(entity), 8, "Entity_Seqs">;
using type_seqs = utils::sequences::instance<type_entity, sizeof(type_entity), 8, "Type_Seqs">;

// Start-up (idempotent): the two sequence statistics and the mapping pool.
void initialize();

}  // namespace st::entities
