#pragma once
// SoundsPage ("sounds"): the sound manager's volumes and mutes per track and its playing
// records (name, track, loop, position of the voice), with a button that stops all sounds.
#include "devtoolpages/LivePage.h"

namespace QOV::DevTool::Framework {

class SoundsPage : public LivePage {
protected:
    void Draw() override;
};

}  // namespace QOV::DevTool::Framework
