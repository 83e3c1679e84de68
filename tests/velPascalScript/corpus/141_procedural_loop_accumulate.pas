program t; uses SysUtils, StrUtils, Math, DateUtils;
var totals: array of Int64; i, j: Int64;
begin
  SetLength(totals, 5);
  for i := 0 to 4 do
  begin
    totals[i] := 0;
    for j := 0 to i do totals[i] := totals[i] + j;
  end;
  WriteLn(IntToStr(totals[4]) + ' ' + IntToStr(totals[2]));
end.
