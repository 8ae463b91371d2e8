#pragma once

// The helpers most tests of the routines and windows use together.
#include "segcore/testing/FileBytes.h"
#include "segcore/testing/FolderState.h"
#include "segcore/testing/MachineAccess.h"
#include "segcore/testing/NullPump.h"
#include "segcore/testing/NullSink.h"
#include "segcore/testing/SegmentSets.h"
#include "segcore/testing/TempDir.h"
