/*
 * Builds one child object per provider template and passes each logged event to all of them that
 * are still alive. Initialize gathers the whole set before it initializes any provider, then marks
 * the manager ready and raises Initialized. Before that, the list is empty and LogEvent sends
 * nothing.
 */
#include "sdk/analytics_manager.h"

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "sdk/template_types.h"

namespace vorn {

void AnalyticsManager::Initialize() {
  eng::log::info("Actual Analytics Manager initialized.");
  GatherProviders();
  for (const auto& p : _providers)
    if (BaseAnalyticsProvider* provider = p.get()) provider->Initialize();
  // Set before the event, so a listener that asks IsInitalized gets true.
  _isInitialized = true;
  Initialized.invoke();
}

void AnalyticsManager::GatherProviders() {
  _providers.clear();
  eng::World& world = gameObject().world();
  const auto templates = eng::Resources::loadAllTemplates(kProvidersFolder);
  if (templates.empty())
    eng::log::warn("[ANALYTICS] No analytics provider is found under \"Resources/{}\"; events go nowhere.",
                   kProvidersFolder);
  for (const eng::Template* tmpl : templates) {
    // The template is checked before it is instantiated, so an unsuitable one is skipped without
    // creating an object.
    const eng::TypeInfo* type = templateComponentType(*tmpl, eng::typeInfoOf<BaseAnalyticsProvider>());
    if (!type) {
      eng::log::warn("[ANALYTICS] Template \"{}\" in \"Resources/{}\" carries no analytics provider; skipped.",
                     tmpl->path(), kProvidersFolder);
      continue;
    }
    eng::log::info("[ANALYTICS] Found analytics provider: {} ({})", tmpl->name(), fullTypeName(type->cppType));
    eng::GameObject* copy = world.instantiate(*tmpl, &gameObject());
    BaseAnalyticsProvider* provider = copy ? copy->getComponent<BaseAnalyticsProvider>() : nullptr;
    // A copy without a usable provider is destroyed at once; otherwise it would stay as a stray
    // child of the manager.
    if (!provider) {
      // The engine has already reported why the copy failed.
      if (copy) world.destroyImmediate(copy);
      continue;
    }
    _providers.emplace_back(provider);
  }
}

void AnalyticsManager::LogEvent(const VornAnalyticsEvent& evnt) {
  for (const auto& p : _providers) {
    BaseAnalyticsProvider* provider = p.get();
    // The list holds Refs, so a provider destroyed since gathering shows up as null and is passed
    // over.
    if (!provider) continue;
    eng::log::info("Sending {} to the provider {}", evnt.EventId, provider->gameObject().name);
    provider->LogEvent(evnt);
  }
}

std::vector<BaseAnalyticsProvider*> AnalyticsManager::Providers() const {
  std::vector<BaseAnalyticsProvider*> out;
  for (const auto& p : _providers)
    if (BaseAnalyticsProvider* provider = p.get()) out.push_back(provider);
  return out;
}

ISLE_COMPONENT(AnalyticsManager, BaseInitializer) {}

}  // namespace vorn
