// Spelling correction: edit distances, the symmetric-delete spelling index
// and the spell-checker handles.
#pragma once

#include "spelling/ChunkArray.h"
#include "spelling/EditDistance.h"
#include "spelling/Segmentation.h"
#include "spelling/SpellChecker.h"
#include "spelling/SuggestItem.h"
#include "spelling/SuggestionStage.h"
#include "spelling/SymSpell.h"
