#pragma once
// The engine core in one include.

#include "engine/Application.h"
#include "engine/AsyncOperation.h"
#include "engine/Behaviour.h"
#include "engine/Component.h"
#include "engine/Frame.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Object.h"
#include "engine/Platform.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/ThreadPool.h"
#include "engine/Time.h"
#include "engine/Timer.h"
#include "engine/Transform.h"
#include "engine/Vector.h"
