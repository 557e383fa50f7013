// game/panels_manager.h
//
// A canvas panel navigator: pages found by their object's name, one open at
// a time, each remembering the page it was opened from. A page with an
// animator plays its "Open" flag and is switched off once its "Closing"
// state is reached; a page without one goes at once.
#pragma once

#include "engine/core/component.h"

#include <string>
#include <vector>

namespace dravik {

class PanelInstance : public Component {
    DRAVIK_COMPONENT(PanelInstance, Component)
public:
    Ref<PanelInstance> PanelBefore;
};

class PanelsManager : public Component {
    DRAVIK_COMPONENT(PanelsManager, Component)
public:
    std::vector<Ref<PanelInstance>> Pages;
    Ref<PanelInstance> currentPanel;

    static void Reflect(Reflector<PanelsManager>& r);
    void Awake() override;

    void OpenPanel(PanelInstance* page);
    void OpenPanelByName(const std::string& name);
    void OpenPanelByNameNoPreviousSave(const std::string& name);
    bool TogglePanelByName(const std::string& name);
    void ClosePanel(PanelInstance* page);
    void ClosePanelByName(const std::string& name);
    void OpenPreviousPanel();
    void CloseAllPanels();
    void DisableAllPanels();
    void CloseAllPanelsInTheScene();
    bool IsPanelOpened(const std::string& name) const;

private:
    PanelInstance* FindPage(const std::string& name) const;
    void Show(PanelInstance& page);
    Routine DisableWhenClosed(Ref<PanelInstance> page);
};

}  // namespace dravik
