// Building objects from scene and template JSON, and copying live objects.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "world_internal.h"

namespace eng {
namespace detail {
std::vector<std::function<void()>>& afterFirstLoadHooks();
}
namespace {

constexpr int kMaxTemplateDepth = 16;
// Objects inside one another, counting through placed templates: the loader
// recurses once per level.
constexpr int kMaxObjectDepth = 64;

// A reference to an object that is queued while fields are read and assigned later by resolveAll.
// The delay is needed because a field may name an object that comes further down the same file and
// does not exist yet.
struct Pending {
  std::string path;
  std::function<void(GameObject*)> assign;
  GameObject* base;   // object paths without "/" resolve below this one (or the scene roots)
  std::string where;  // object path and field, for errors
  // The component field whose read queued this; a later read of the same field
  // (a placement's "set") replaces that field's storage, so the earlier
  // queued assignments would write into freed memory and must be dropped.
  const void* owner;
  const FieldInfo* field;
};

// Serves a single load. build and buildPlain create objects, applyProperties fills them in, and
// references pile up in pending_ meanwhile. The caller must then call resolveAll once the whole
// tree exists, or discard if anything threw. The per-read members below (base_, where_, owner_,
// field_) are not restored on a throw, so a loader must not go on building after a failure.
class Loader final : public LoadContext {
 public:
  Loader(World& w, std::string file) : world_(w), file_(std::move(file)) {}

  // Called from inside a field's read. The entry copies the context readComponent set just before
  // that read, so the error text, owner and base stay right after the loader has moved on.
  void deferObject(std::string path, std::function<void(GameObject*)> assign) override {
    pending_.push_back({std::move(path), std::move(assign), base_, where_, owner_, field_});
  }

  // Never returns, and callers rely on that: they use the value they just tested without a further
  // check. Empty parts are left out, so fail("/Door", "layer", "bad") in a.json gives "a.json:
  // /Door: layer: bad", and an empty object path gives "a.json: layer: bad".
  [[noreturn]] void fail(const std::string& objectPath, const std::string& field, const std::string& msg) {
    std::string text =
        file_ + ": " + (objectPath.empty() ? "" : objectPath + ": ") + (field.empty() ? "" : field + ": ") + msg;
    throw LoadError(text);
  }

  // The "name" of an object entry ("" when it has none).
  std::string nameOf(const Json& j, const std::string& parentPath) {
    // A missing name is not an error here, since a placement may leave it out and keep its
    // template's name. Callers that need one check for the empty string.
    auto n = j.find("name");
    if (n == j.end()) return {};
    if (!n->is_string()) fail(parentPath + "/?", "name", "expected a string, got " + std::string(n->type_name()));
    return n->get<std::string>();
  }

  // Counts the object levels being built, through templates too.
  struct Level {
    // A placed template usually takes two levels, one in build and one in buildPlain, so 64 levels
    // may mean fewer visible objects. When the check throws, the destructor does not run and
    // level_ stays raised, which is harmless only because the load ends there.
    Level(Loader& l, const std::string& path) : loader(l) {
      if (++loader.level_ > kMaxObjectDepth)
        loader.fail(path, "children", "objects nest deeper than " + std::to_string(kMaxObjectDepth) + " levels");
    }
    ~Level() { --loader.level_; }
    Loader& loader;
  };

  // Builds one entry of "objects" or "children", either a plain object or a placement of a
  // template. depth counts templates only and is handed unchanged to children. A plain object
  // leaves base_ alone, so inside a template its references still resolve below that template's
  // root.
  GameObject* build(const Json& j, GameObject* parent, const std::string& parentPath, int depth) {
    if (!j.is_object()) fail(parentPath, "", "an object entry must be a JSON object");
    std::string name = nameOf(j, parentPath);
    Level level(*this, parentPath);
    const std::string displayPath = parentPath + "/" + (name.empty() ? "?" : name);
    auto t = j.find("template");
    if (t == j.end()) {
      if (name.empty()) fail(displayPath, "name", "every object needs a name");
      GameObject* o = WorldInternals::createForLoad(world_, name, parent, true);
      // Recorded before the properties are read, so that discard also finds an object whose own
      // properties fail.
      created_.push_back(o);
      applyProperties(j, *o, o->path(), depth, false);
      return o;
    }
    if (!t->is_string()) fail(displayPath, "template", "expected a template path");
    // A scene's placement starts at depth 0 and each template inside a template adds one. Depths 0
    // to 16 pass, so a template that contains itself fails at the eighteenth nested placement
    // instead of recursing without end.
    if (depth > kMaxTemplateDepth)
      fail(displayPath, "template", "templates nest too deeply (a template placing itself?)");
    const Template* tmpl = Resources::loadTemplate(t->get<std::string>());
    if (!tmpl) fail(displayPath, "template", "no template at '" + t->get<std::string>() + "'");
    // The template is built completely first, with its own components, children and overrides.
    // Only then are the placement's values laid over it.
    GameObject* o = buildPlain(*static_cast<const Json*>(tmpl->jsonObject()), parent, parentPath, depth + 1, true);
    // Renamed before path() is taken below, so errors in the overrides show the placed name.
    if (!name.empty()) o->name = name;
    // The placement's own overrides resolve their paths in the placing file.
    applyProperties(j, *o, o->path(), depth, true);
    return o;
  }

  // Builds a template's object; paths inside it resolve below its root.
  GameObject* buildPlain(const Json& j, GameObject* parent, const std::string& parentPath, int depth,
                         bool templateRoot) {
    if (!j.is_object()) fail(parentPath, "", "a template's object must be a JSON object");
    // A template whose root is itself a placement goes back through build. Each further link of
    // such a chain raises depth there, so a ring of templates also ends at the limit.
    if (j.contains("template")) return build(j, parent, parentPath, depth);
    std::string name = nameOf(j, parentPath);
    Level level(*this, parentPath);
    if (name.empty()) fail(parentPath + "/?", "name", "every object needs a name");
    GameObject* o = WorldInternals::createForLoad(world_, name, parent, true);
    created_.push_back(o);
    // Templates nest, so the outer base is kept and put back. Without the restore, siblings that
    // follow the placed template would resolve their paths below the wrong root.
    GameObject* saved = base_;
    if (templateRoot) base_ = o;
    applyProperties(j, *o, o->path(), depth, false);
    base_ = saved;
    return o;
  }

  // Applies an entry's values to an object that already exists. Keys that are absent leave the
  // current value alone, which lets a placement change just one thing. Components come before
  // children and "set" comes last, because it looks up children and components that must be there
  // by then.
  void applyProperties(const Json& j, GameObject& o, const std::string& path, int depth, bool placedTemplate) {
    try {
      if (auto v = j.find("tag"); v != j.end()) Codec<std::string>::read(*v, o.tag, nullptr);
      if (auto v = j.find("layer"); v != j.end()) {
        Codec<int>::read(*v, o.layer, nullptr);
        // Thrown rather than passed to fail directly, so that range errors and codec errors both
        // get the object path in the catch below.
        if (o.layer < 0 || o.layer > 31) throw LoadError("layer must be 0..31");
      }
    } catch (const LoadError& e) {
      fail(path, j.contains("layer") ? "layer" : "tag", e.what());
    }
    readTransform(j, o, path);
    if (auto v = j.find("active"); v != j.end()) {
      if (!v->is_boolean()) fail(path, "active", "expected true or false");
      o.setActive(v->get<bool>());  // no hooks yet: the object is still loading
    }
    if (auto v = j.find("persistent"); v != j.end() && v->is_boolean() && v->get<bool>()) {
      // The same template can therefore load as a root and fail when it is placed under a parent.
      if (o.parent()) fail(path, "persistent", "only root objects can survive scene loads");
      o.dontDestroyOnLoad();
    }
    if (auto v = j.find("components"); v != j.end()) {
      if (!v->is_array()) fail(path, "components", "expected an array");
      for (std::size_t i = 0; i < v->size(); ++i) readComponent((*v)[i], o, path, i, placedTemplate);
    }
    if (auto v = j.find("children"); v != j.end()) {
      if (!v->is_array()) fail(path, "children", "expected an array");
      // On a placement these children are added to the ones the template already brought; they do
      // not replace them.
      for (const Json& c : *v) build(c, &o, path, depth);
    }
    if (auto v = j.find("set"); v != j.end()) {
      // Overrides of a placed template: {"Child/Path": {"Type": {fields}}}; "" is the root.
      if (!v->is_object()) fail(path, "set", "expected {\"child path\": {\"Type\": {fields}}}");
      // For example {"Arm/Hand": {"Light": {"range": 5}}} finds Arm/Hand below this object and
      // writes range into its first Light, leaving the other fields as they are. If the child has
      // no Light, one is added.
      for (auto it = v->begin(); it != v->end(); ++it) {
        GameObject* target = it.key().empty() ? &o : o.findChild(it.key());
        if (!target) fail(path, "set", "no child '" + it.key() + "'");
        if (!it.value().is_object()) fail(path, "set/" + it.key(), "expected {\"Type\": {fields}}");
        for (auto c = it.value().begin(); c != it.value().end(); ++c) {
          // Copied because "type" is written into it below, while the source is const and may
          // belong to a template that is placed again.
          Json comp = c.value();
          // "object" is a reserved key, not a component type: its body holds plain properties such
          // as "position" or "active" for the target itself.
          if (c.key() == "object") {
            applyProperties(comp, *target, target->path(), depth, true);
            continue;
          }
          comp["type"] = c.key();
          readComponent(comp, *target, target->path(), 0, true);
        }
      }
    }
  }

  void readTransform(const Json& j, GameObject& o, const std::string& path) {
    Transform& t = o.transform();
    // Tracks the key being read, so the single catch below can name it.
    const char* field = "";
    try {
      if (auto v = j.find("position"); v != j.end()) {
        field = "position";
        Codec<glm::vec3>::read(*v, t.localPosition, nullptr);
      }
      if (auto v = j.find("rotation"); v != j.end()) {
        field = "rotation";
        Codec<glm::quat>::read(*v, t.localRotation, nullptr);
      }
      if (auto v = j.find("scale"); v != j.end()) {
        field = "scale";
        // A single number scales all three axes: 2 becomes (2, 2, 2).
        if (v->is_number()) {
          float uniform = 1.f;
          Codec<float>::read(*v, uniform, nullptr);
          t.localScale = glm::vec3(uniform);
        } else
          Codec<glm::vec3>::read(*v, t.localScale, nullptr);
      }
    } catch (const LoadError& e) {
      fail(path, field, e.what());
    }
  }

  // Reads one component entry into o. With mergeExisting, the first component of exactly this type
  // is updated, and a derived type does not count as a match. Without it each entry adds a
  // component, so two entries of one type give two components.
  void readComponent(const Json& c, GameObject& o, const std::string& path, std::size_t index, bool mergeExisting) {
    const std::string slot = "components[" + std::to_string(index) + "]";
    if (!c.is_object()) fail(path, slot, "expected {\"type\": ..., fields...}");
    auto typeIt = c.find("type");
    if (typeIt == c.end() || !typeIt->is_string()) fail(path, slot, "missing \"type\"");
    const std::string typeName = typeIt->get<std::string>();
    const TypeInfo* type = registry::findType(typeName);
    if (!type) fail(path, slot, "unknown component type '" + typeName + "'");
    Component* comp = nullptr;
    if (mergeExisting)
      for (const auto& existing : o.components())
        if (&existing->type() == type) {
          comp = existing.get();
          break;
        }
    if (!comp) {
      if (!type->create) fail(path, slot, "component type '" + typeName + "' is abstract");
      comp = o.addComponent(*type);
    }
    if (auto e = c.find("enabled"); e != c.end()) {
      if (!e->is_boolean()) fail(path, typeName + ".enabled", "expected true or false");
      comp->setEnabled(e->get<bool>());  // the object is not active yet: no hooks
    }
    // Fields of the base types first, in declaration order.
    std::vector<const TypeInfo*> chain;
    // The walk goes from the type up to its bases, and inserting at the front turns that around.
    for (const TypeInfo* t = type; t; t = t->base) chain.insert(chain.begin(), t);
    // Counts the keys that were used. If the total equals the entry's size, nothing was left over
    // and the name search below is skipped. With type, enabled, range and a misspelt rnge, known
    // is 3 and the size 4, so the search runs and reports rnge.
    std::size_t known = (c.contains("type") ? 1 : 0) + (c.contains("enabled") ? 1 : 0);
    for (const TypeInfo* t : chain) {
      for (const FieldInfo& f : *t->fields) {
        auto v = c.find(f.name);
        if (v == c.end()) continue;
        ++known;
        where_ = path + ": " + typeName + "." + f.name;
        // Must come before the read, which may queue new assignments under this same component and
        // field.
        std::erase_if(pending_, [&](const Pending& p) { return p.owner == comp && p.field == &f; });
        owner_ = comp;
        field_ = &f;
        try {
          f.read(comp, *v, this);
        } catch (const LoadError& e) {
          fail(path, typeName + "." + f.name, e.what());
        } catch (const Json::exception& e) {
          fail(path, typeName + "." + f.name, e.what());
        }
        owner_ = nullptr;
        field_ = nullptr;
      }
    }
    if (known != c.size()) {
      for (auto it = c.begin(); it != c.end(); ++it) {
        if (it.key() == "type" || it.key() == "enabled") continue;
        bool found = false;
        for (const TypeInfo* t : chain)
          for (const FieldInfo& f : *t->fields) found = found || f.name == it.key();
        if (!found) fail(path, typeName + "." + it.key(), "unknown field");
      }
    }
  }

  // "." is the base itself and "./A/B" lies below it. "/A/B" always starts at the roots. "A/B"
  // starts below the base inside a template and at the roots elsewhere. Returns null when nothing
  // matches, and for an empty path.
  GameObject* resolvePath(const Pending& p, const std::vector<GameObject*>& newRoots) {
    std::string_view path = p.path;
    if (path.empty()) return nullptr;
    if (path.rfind("./", 0) == 0 || path == ".") {
      if (!p.base) return nullptr;
      return path == "." ? p.base : p.base->findChild(path.substr(2));
    }
    const bool absolute = path.front() == '/';
    if (absolute) path.remove_prefix(1);
    if (!absolute && p.base) return p.base->findChild(path);
    // "Door/Hinge" splits into the root name "Door" and the rest "Hinge"; without a slash the root
    // itself is meant.
    auto slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Objects of this load win over equally named ones already in the world. Root names may
    // repeat, so a root that lacks the rest of the path is passed over and the search goes on.
    for (GameObject* r : newRoots)
      if (r->name == first) {
        GameObject* o = rest.empty() ? r : r->findChild(rest);
        if (o) return o;
      }
    for (GameObject* r : world_.roots())
      if (r->name == first && std::find(newRoots.begin(), newRoots.end(), r) == newRoots.end()) {
        GameObject* o = rest.empty() ? r : r->findChild(rest);
        if (o) return o;
      }
    return nullptr;
  }

  // Needs every object of the load to exist. One path that finds nothing fails the whole load, and
  // the message uses the stored where, since the reading context is long gone.
  void resolveAll(const std::vector<GameObject*>& newRoots) {
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      Pending& p = pending_[i];
      GameObject* o = resolvePath(p, newRoots);
      if (!o) throw LoadError(file_ + ": " + p.where + ": no object at path '" + p.path + "'");
      try {
        p.assign(o);
      } catch (const LoadError& e) {
        throw LoadError(file_ + ": " + p.where + ": " + e.what());
      }
    }
  }

  // Removes everything this load created; none of it was awake yet.
  void discard() {
    // created_ holds parents before their children, so a child may already have gone with its
    // parent. The reference then gives null and is skipped, where a raw pointer would dangle.
    for (const ObjRef& r : created_)
      if (GameObject* o = r.get()) world_.destroyImmediate(o);
  }

  World& world_;
  std::string file_;
  std::vector<Pending> pending_;
  std::vector<ObjRef> created_;
  // Root of the template being built, or null while scene-level objects are read.
  GameObject* base_ = nullptr;
  std::string where_;
  // Set together with field_ only while a field is being read, to tag what that read queues.
  const void* owner_ = nullptr;
  const FieldInfo* field_ = nullptr;
  int level_ = 0;
};

// Writes the fields of a live object tree as JSON; references inside the tree
// become "./" paths so the copy points at its own parts.
class Writer final : public SaveContext {
 public:
  explicit Writer(const GameObject& root) : root_(root) {}
  std::string pathOf(const GameObject* o) override {
    if (o == &root_) return ".";
    if (o->isChildOf(&root_)) {
      std::string p;
      // Climbs from the object to the root and puts each name in front: B inside A gives "./A/B".
      // The root's own name is left out, so renaming the copy does not break its references.
      for (const GameObject* g = o; g != &root_; g = g->parent()) p = "/" + g->name + p;
      return "." + p;
    }
    return o->path();
  }
  Json write(const GameObject& o) {
    Json j = Json::object();
    j["name"] = o.name;
    j["tag"] = o.tag;
    j["layer"] = o.layer;
    j["active"] = o.activeSelf();
    const Transform& t = o.transform();
    j["position"] = {t.localPosition.x, t.localPosition.y, t.localPosition.z};
    // Stored w first, the order in which fixQuaternions passes them to the glm constructor.
    j["rotationQuat"] = {t.localRotation.w, t.localRotation.x, t.localRotation.y, t.localRotation.z};
    j["scale"] = {t.localScale.x, t.localScale.y, t.localScale.z};
    Json comps = Json::array();
    for (const auto& c : o.components()) {
      Json cj = Json::object();
      cj["type"] = c->type().name;
      cj["enabled"] = c->enabled();
      std::vector<const TypeInfo*> chain;
      for (const TypeInfo* ti = &c->type(); ti; ti = ti->base) chain.insert(chain.begin(), ti);
      // Each registered field is written, inherited ones included, so the copy does not fall back
      // to defaults.
      for (const TypeInfo* ti : chain)
        for (const FieldInfo& f : *ti->fields) cj[f.name] = f.write(c.get(), this);
      comps.push_back(std::move(cj));
    }
    j["components"] = std::move(comps);
    Json kids = Json::array();
    for (const GameObject* ch : o.children()) kids.push_back(write(*ch));
    j["children"] = std::move(kids);
    return j;
  }

 private:
  const GameObject& root_;
};

// Copies use exact quaternions rather than re-derived Euler angles.
void fixQuaternions(const Json& j, GameObject& o) {
  if (auto q = j.find("rotationQuat"); q != j.end())
    o.transform().localRotation =
        glm::quat((*q)[0].get<float>(), (*q)[1].get<float>(), (*q)[2].get<float>(), (*q)[3].get<float>());
  if (auto k = j.find("children"); k != j.end())
    for (std::size_t i = 0; i < k->size() && i < o.children().size(); ++i) fixQuaternions((*k)[i], *o.children()[i]);
}

// Works on its own copy, so instantiateJson can still read the quaternions from the original
// afterwards.
Json stripQuaternions(Json j) {
  j.erase("rotationQuat");
  if (auto k = j.find("children"); k != j.end())
    for (auto& c : *k) c = stripQuaternions(c);
  return j;
}

}  // namespace

bool World::loadScene(const std::string& file) {
  std::string path = file;
  // The name is tried as given first, then below the content directory.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    path = Resources::contentDir() + "/" + file;
    in.open(path, std::ios::binary);
  }
  if (!in) {
    log::error("Scene file '{}' cannot be opened", file);
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return loadObjects(ss.str(), file, true);
}

// New objects are built and linked while the old scene still stands. A failed load can then
// discard its own objects and return false with the old scene still in place.
bool World::loadObjects(std::string_view text, std::string_view fileName, bool replace) {
  Loader loader(*this, std::string(fileName));
  Json j;
  std::string error;
  if (!parseJsonBounded(text, j, error)) {
    log::error("{}: {}", fileName, error);
    return false;
  }
  std::vector<GameObject*> newRoots;
  try {
    if (!j.is_object() || !j.contains("objects") || !j["objects"].is_array())
      loader.fail("", "objects", "a scene is {\"objects\": [...]}");
    for (const Json& o : j["objects"]) newRoots.push_back(loader.build(o, nullptr, "", 0));
    loader.resolveAll(newRoots);
  } catch (const LoadError& e) {
    log::error("{}", e.what());
    loader.discard();
    return false;
  } catch (const std::exception& e) {
    // A fault below the field readers (each names its own field): the file
    // is still named, and nothing of it stays.
    log::error("{}: {}", fileName, e.what());
    loader.discard();
    return false;
  }
  if (replace) {
    std::vector<GameObject*> old;
    // Collected first, so that destroying does not disturb the walk over roots_. The new roots are
    // already in that list and must be kept out.
    for (GameObject* r : roots_)
      if (!r->survivesSceneLoad() && std::find(newRoots.begin(), newRoots.end(), r) == newRoots.end()) old.push_back(r);
    for (GameObject* r : old) destroyObjectNow(*r);
    time_.levelLoadTime = time_.time;
  }
  // Comes after the old scene is gone, so the new objects do not wake up beside it.
  activateLoaded(newRoots);
  if (!firstSceneLoaded_) {
    // Set before the hooks run, so a hook that loads another scene does not start the list again.
    firstSceneLoaded_ = true;
    for (auto& fn : detail::afterFirstLoadHooks()) fn();
  }
  return true;
}

// Shared by templates and copies of live objects. Returns null after a failure, with everything it
// built removed.
GameObject* World::instantiateJson(const void* objectJson, const std::string& source, GameObject* parent,
                                   const glm::vec3* pos, const glm::quat* rot) {
  const Json& j = *static_cast<const Json*>(objectJson);
  Loader loader(*this, source);
  GameObject* root = nullptr;
  try {
    // A "rotationQuat" at the root marks JSON made by Writer. The object built here becomes the
    // base for relative paths.
    root = loader.buildPlain(j.contains("rotationQuat") ? stripQuaternions(j) : j, parent, parent ? parent->path() : "",
                             0, true);
    loader.resolveAll({});
  } catch (const LoadError& e) {
    log::error("{}", e.what());
    loader.discard();
    return nullptr;
  } catch (const std::exception& e) {
    log::error("{}: {}", source, e.what());
    loader.discard();
    return nullptr;
  }
  // The order matters: stored quaternions first, then the caller's position and rotation, which
  // would otherwise be overwritten, and activation last, so the object wakes in its final place.
  fixQuaternions(j, *root);
  if (pos) root->transform().setPosition(*pos);
  if (rot) root->transform().setRotation(*rot);
  activateLoaded({root});
  return root;
}

GameObject* World::instantiate(const Template& t, GameObject* parent) {
  return instantiateJson(t.jsonObject(), t.path(), parent, nullptr, nullptr);
}

GameObject* World::instantiate(const Template& t, const glm::vec3& position, const glm::quat& rotation,
                               GameObject* parent) {
  return instantiateJson(t.jsonObject(), t.path(), parent, &position, &rotation);
}

GameObject* World::instantiate(const GameObject& original, GameObject* parent) {
  // A live object is copied by writing it to JSON and building that again. Only the root gets the
  // "(Clone)" suffix.
  Writer w(original);
  Json j = w.write(original);
  j["name"] = original.name + "(Clone)";
  return instantiateJson(&j, original.path(), parent, nullptr, nullptr);
}

GameObject* World::instantiate(const GameObject& original, const glm::vec3& position, const glm::quat& rotation,
                               GameObject* parent) {
  Writer w(original);
  Json j = w.write(original);
  j["name"] = original.name + "(Clone)";
  return instantiateJson(&j, original.path(), parent, &position, &rotation);
}

}  // namespace eng
