#pragma once
// The whole utility library.

#include "zutil/Bytes.h"
#include "zutil/Dict.h"
#include "zutil/LockDict.h"
#include "zutil/NDir.h"
#include "zutil/OrderedMap.h"
#include "zutil/ZDirectory.h"
#include "zutil/ZEncrypt.h"
#include "zutil/ZFile.h"
#include "zutil/ZList.h"
#include "zutil/ZRow.h"
#include "zutil/ZString.h"
#include "zutil/ZTextFile.h"
#include "zutil/ZlibCompress.h"
