#pragma once
// The terminal layer: cells, colours, keys, the terminal's capabilities and
// the output driver. It knows nothing of the language.
#include "term/cells.h"
#include "term/colour.h"
#include "term/keys.h"
#include "term/output.h"
#include "term/terminfo.h"
