#include "foundation/OSceneObjectConfig.h"

namespace Tarvex::Collections {

void OSceneObjectConfig::Init() {
    if (_dictData.IsNull()) _dictData = Dictionary<std::string, Engine::Ref<Engine::GameObject>>();
    _dictData.Clear();
    // The number of names is read again at every step.
    for (std::size_t i = 0; i < o_Keys.size(); ++i) _dictData.Add(o_Keys[i], o_Objects[i]);
}

// The null map (before the first Init) raises NullReferenceError.
Engine::Ref<Engine::GameObject> OSceneObjectConfig::operator[](const std::string& key) const { return _dictData[key]; }

void OSceneObjectConfig::Add(const std::string& key, Engine::Ref<Engine::GameObject> obj) {
    o_Keys.push_back(key);
    o_Objects.push_back(std::move(obj));
}

bool OSceneObjectConfig::Has(const std::string& key) const {
    const Engine::Ref<Engine::GameObject>* obj = _dictData.Find(key);
    return obj && Engine::Exists(*obj);
}

}  // namespace Tarvex::Collections
