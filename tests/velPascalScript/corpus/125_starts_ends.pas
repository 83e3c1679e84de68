program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn(BoolToStr(AnsiStartsStr('Vel', 'Velmora'), True));
  WriteLn(BoolToStr(AnsiEndsStr('ora', 'Velmora'), True));
  WriteLn(BoolToStr(AnsiContainsStr('Velmora', 'lmo'), True));
end.
