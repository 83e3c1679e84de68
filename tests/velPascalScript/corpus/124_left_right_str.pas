program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn(LeftStr('Velmora', 3));
  WriteLn(RightStr('Velmora', 4));
  WriteLn(MidStr('Velmora', 2, 3));
end.
