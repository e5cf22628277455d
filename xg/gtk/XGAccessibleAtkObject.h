#pragma once
// The ATK object of one XGAccessible: an AtkObject with AtkComponent, and AtkAction, AtkValue,
// AtkText and AtkSelection when the object has actions, a number, a text or a selection. One
// GType per combination of those interfaces, made when first needed. Used by
// XGAccessibleAtkBridge only.
#include <atk/atk.h>

class XGAccessible;
class XGAccessibleAtkBridge;

// A new object (one reference, the caller's) for node, which must outlive it or be let go with
// XGAtkObjectDetach.
AtkObject* XGAtkObjectNew(XGAccessibleAtkBridge& bridge, XGAccessible& node);
// The object's node is gone: it answers as a defunct object from now on.
void XGAtkObjectDetach(AtkObject* object);
// Its node, or null once detached (or for an object that is not one of these).
XGAccessible* XGAtkObjectNode(AtkObject* object);
AtkRole XGAtkRoleOf(const XGAccessible& node);
// Which ATK interfaces node's object has.
bool XGAtkHasValue(const XGAccessible& node);
bool XGAtkHasText(const XGAccessible& node);
