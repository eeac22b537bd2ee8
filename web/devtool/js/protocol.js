// Message vocabulary shared with the game: every message is one JSON object
// {data, type, ts}; enumerations travel as integers.
export const MsgType = { init: 0, frame: 1, evt: 2, action: 3, define: 4, eval: 5, eval_ret: 6, log: 7 };
export const ActionType = { Toast: 0, Query: 1, Notify: 2 };

export const Cmd = {
  BeginGroup: 0, EndGroup: 1, Button: 2, Text: 3, Alert: 4, Bandage: 5, SidebarBegin: 6, SidebarEnd: 7,
  SidebarItem: 8, FlexBegin: 9, FlexEnd: 10, FlexItemBegin: 11, FlexItemEnd: 12, Input: 13, Divider: 14,
  CardBegin: 15, CardEnd: 16, ListBegin: 17, ListItemNext: 18, ListEnd: 19, CollapseBegin: 20, CollapseEnd: 21,
  TabBegin: 22, TabEnd: 23, FormBegin: 24, FormEnd: 25, FormSelect: 26, FormInput: 27, FormCheckbox: 28,
  FormTextArea: 29, FormRangeInput: 30, FormRadio: 31, Element: 32, BeginChildren: 33, EndChildren: 34, HTML: 35,
  FormButton: 36, FormNumber: 37, FormVec2: 38, FormVec3: 39, FormVec4: 40, Icon: 41, JSX: 42,
  ButtonGroupBegin: 43, ButtonGroupEnd: 44, ContextBegin: 45, ContextEnd: 46, TreeBegin: 47, TreeEnd: 48,
};

export function message(type, data) {
  return JSON.stringify({ data: data === undefined ? null : data, type, ts: 0 });
}

export function eventMessage(id, evt, data) {
  return message(MsgType.evt, { id, evt, data: data === undefined ? null : data });
}
