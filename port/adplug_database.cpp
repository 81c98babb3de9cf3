// CPlayer's constructor reads CAdPlug::database. AdPlug's adplug.cpp
// defines it, beside the table of all of the library's players, which
// the browser build leaves out; this is its definition there, as it
// stands (no database, as the command line uses none).
#include "adplug.h"

CAdPlugDatabase *CAdPlug::database = 0;
