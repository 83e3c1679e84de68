program t; uses SysUtils, StrUtils, Math, DateUtils;
var i, n: Int64;
begin
  n := 0;
  for i := 1 to 5 do
  begin
    try
      if i = 3 then continue;
      n := n + 10;
    finally
      n := n + 1;
    end;
  end;
  WriteLn(IntToStr(n));
end.
