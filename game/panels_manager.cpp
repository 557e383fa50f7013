/*
 * Moves between canvas pages by switching their objects on and off and setting the "Open" flag of
 * their animators. Opening a page goes through Show, which first starts closing all pages and then
 * activates the wanted one. Animated pages are switched off later by DisableWhenClosed routines,
 * which spare the page held in currentPanel, so that field must be right before the frame ends.
 * Each page's PanelBefore holds the way back that OpenPreviousPanel follows.
 */
#include "game/panels_manager.h"

#include "engine/anim/animator.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/type_info.h"

namespace dravik {

DRAVIK_TYPE(PanelInstance)
DRAVIK_METHODS(PanelsManager,
    Msg(&PanelsManager::OpenPanelByName),
    Msg(&PanelsManager::OpenPanelByNameNoPreviousSave),
    Msg(&PanelsManager::TogglePanelByName),
    Msg(&PanelsManager::ClosePanelByName),
    Msg(&PanelsManager::OpenPreviousPanel),
    Msg(&PanelsManager::CloseAllPanels),
    Msg(&PanelsManager::CloseAllPanelsInTheScene));

namespace {

// The page's animator when it would play: active and enabled.
Animator* PlayingAnimator(PanelInstance& page) {
    Animator* a = page.gameObject()->GetComponent<Animator>();
    return a && a->isActiveAndEnabled() ? a : nullptr;
}

void SetOpen(PanelInstance& page, bool open) {
    if (Animator* a = PlayingAnimator(page)) a->SetBool("Open", open);
}

}  // namespace

void PanelsManager::Reflect(Reflector<PanelsManager>& r) { r.Field("Pages", &PanelsManager::Pages); }

void PanelsManager::Awake() {
    // The first entry is the start page, so the order of Pages matters here.
    if (!Pages.empty() && Pages[0]) OpenPanel(Pages[0].get());
}

// Empty slots are skipped and, of two pages with one name, the first wins. Callers take null as
// nothing to do.
PanelInstance* PanelsManager::FindPage(const std::string& name) const {
    for (const Ref<PanelInstance>& page : Pages)
        if (page && page->gameObject()->name == name) return page.get();
    return nullptr;
}

// Leaves currentPanel to the callers. If the page is already active, the call below starts a
// closing routine for it too, which ends without effect because the page is the current one.
void PanelsManager::Show(PanelInstance& page) {
    CloseAllPanels();
    // Activate first: an inactive page's animator is not "playing" yet.
    page.gameObject()->SetActive(true);
    SetOpen(page, true);
}

// Opening B from A makes A the way back from B. After ClosePanel there is no current page, so the
// next page opened gets no way back.
void PanelsManager::OpenPanel(PanelInstance* page) {
    if (!page) return;
    // Opened again from itself (the character list after a creation): the
    // way back stays where it led, not onto the page itself.
    if (page != currentPanel.get()) page->PanelBefore = currentPanel;
    currentPanel = page;
    Show(*page);
}

void PanelsManager::OpenPanelByName(const std::string& name) { OpenPanel(FindPage(name)); }

// PanelBefore keeps its earlier value, so going back from this page does not lead to the one it
// was opened over.
void PanelsManager::OpenPanelByNameNoPreviousSave(const std::string& name) {
    PanelInstance* page = FindPage(name);
    if (!page) return;
    currentPanel = page;
    Show(*page);
}

// Returns whether the page is open afterwards; an unknown name gives false. The test is on
// currentPanel, not on the object being active, so a page still playing its closing is opened
// again.
bool PanelsManager::TogglePanelByName(const std::string& name) {
    PanelInstance* page = FindPage(name);
    if (!page) return false;
    if (currentPanel.get() == page) {
        ClosePanel(page);
        return false;
    }
    OpenPanel(page);
    return true;
}

void PanelsManager::ClosePanel(PanelInstance* page) {
    if (!page) return;
    // Cleared before the routine starts, which would otherwise take the page for a reopened one
    // and leave it on.
    currentPanel = nullptr;
    SetOpen(*page, false);
    StartRoutine(DisableWhenClosed(page));
}

void PanelsManager::ClosePanelByName(const std::string& name) { ClosePanel(FindPage(name)); }

// PanelBefore is not rewritten, so repeated calls walk further back: after A, B and C the first
// call shows B, the second A, and a third does nothing.
void PanelsManager::OpenPreviousPanel() {
    if (!currentPanel || !currentPanel->PanelBefore) return;
    PanelInstance* previous = currentPanel->PanelBefore.get();
    Show(*previous);
    currentPanel = previous;
}

void PanelsManager::CloseAllPanels() {
    for (const Ref<PanelInstance>& page : Pages) {
        if (!page) continue;
        SetOpen(*page, false);
        // Pages that are already off need no routine.
        if (page->isActiveAndEnabled()) StartRoutine(DisableWhenClosed(page));
    }
}

void PanelsManager::DisableAllPanels() {
    for (const Ref<PanelInstance>& page : Pages)
        if (page) page->gameObject()->SetActive(false);
}

void PanelsManager::CloseAllPanelsInTheScene() {
    for (PanelsManager* m : Scene::FindObjectsOfType<PanelsManager>()) m->CloseAllPanels();
}

// A page still playing its closing counts as opened, since its object is active until that ends.
bool PanelsManager::IsPanelOpened(const std::string& name) const {
    const PanelInstance* page = FindPage(name);
    return page && page->gameObject()->activeSelf();
}

// The page is held by Ref because the routine outlives the call, and the page may be destroyed
// between frames.
Routine PanelsManager::DisableWhenClosed(Ref<PanelInstance> page) {
    Ref<Animator> animator = page ? page->gameObject()->GetComponent<Animator>() : nullptr;
    if (!animator || !animator->enabled()) {
        if (page) page->gameObject()->SetActive(false);
        co_return;
    }
    for (;;) {
        co_await EndOfFrame{};
        if (!page || !animator) co_return;
        // A page reopened meanwhile stays.
        if (page.get() == currentPanel.get()) co_return;
        // Both tests are needed: the page goes only when "Closing" is the current state and no
        // transition is running on layer 0.
        if (!animator->IsInTransition(0) && animator->GetCurrentAnimatorStateInfo(0).IsName("Closing")) {
            page->gameObject()->SetActive(false);
            co_return;
        }
    }
}

}  // namespace dravik
