program t; uses SysUtils, StrUtils, Math, DateUtils;
var i, j, found: Int64;
begin
  found := -1;
  i := 0;
  while i < 10 do
  begin
    j := 0;
    while j < 10 do
    begin
      if i * j = 42 then
      begin
        found := i * 10 + j;
        break;
      end;
      j := j + 1;
    end;
    if found >= 0 then break;
    i := i + 1;
  end;
  WriteLn(IntToStr(found));
end.
