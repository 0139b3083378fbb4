#pragma once

#include <QIcon>

namespace controls {

// The picture of a navigator button, drawn for the given button of DBNavigator::Button.
QIcon navigatorIcon(int button);

}  // namespace controls
