program t; uses SysUtils, StrUtils, Math, DateUtils;
type TMode = (mRead, mWrite);
var m: TMode;
begin
  m := mWrite;
  if m = mWrite then WriteLn('schreiben');
end.
