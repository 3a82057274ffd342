#pragma once
// The pictures of the technician states, shared by every list of technicians: 0 空闲, 1 上钟,
// 2 预订, 3 停工, 4 any other word (TechnicianBoard::pictureOf).
#include <QIcon>

namespace kv {

QIcon statePicture(int picture);

} // namespace kv
