/*
 * Shows one child object at a time. Start collects the children, hides them and shows the first;
 * the two button methods go through Step, which hides the current child, moves the index and calls
 * ShowCurrent.
 */
#include "environment/particle_manager.h"

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/type_info.h"

namespace dravik {

void ParticleManager::Reflect(Reflector<ParticleManager>& r) {
    r.Field("pText", &ParticleManager::pText);
    r.Field("pTest", &ParticleManager::pTest);
    r.Field("disableObject", &ParticleManager::disableObject);
    r.Field("goToDisable", &ParticleManager::goToDisable);
}

void ParticleManager::Start() {
    particles.clear();
    for (Transform* child : transform()->children()) particles.emplace_back(child->gameObject());
    pLength = static_cast<int>(particles.size());
    pCurrent = 0;
    if (pLength == 0) {
        // Nothing to step through: the buttons do nothing rather than divide by zero.
        Log::Warning("Particles: '{}' has no child effects to show", name());
        return;
    }
    for (auto& p : particles)
        if (p) p->SetActive(false);
    ShowCurrent();
}

void ParticleManager::ShowCurrent() {
    // Callers make sure pLength is above zero, which keeps pCurrent a valid index; the entry
    // itself may still be null.
    GameObject* current = particles[static_cast<size_t>(pCurrent)].get();
    if (!current) return;
    current->SetActive(true);
    if (pText) pText->text = current->name;
}

void ParticleManager::Step(int by) {
    if (pLength == 0) return;
    if (GameObject* current = particles[static_cast<size_t>(pCurrent)].get()) current->SetActive(false);
    // Adding pLength keeps the index from going negative: with 3 children, stepping back from 0
    // gives (-1 + 3) % 3 = 2, the last.
    pCurrent = ((pCurrent + by) % pLength + pLength) % pLength;
    ShowCurrent();
}

DRAVIK_METHODS(ParticleManager, Msg(&ParticleManager::GoForward), Msg(&ParticleManager::GoBackward))

}  // namespace dravik
