// Time-slice release under a multitasker.
#pragma once

namespace fm {

int MultitaskerDetect();
void MultitaskerRelease();
int MultitaskerKind();

}  // namespace fm
