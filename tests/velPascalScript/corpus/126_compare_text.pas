program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn(IntToStr(CompareText('abc', 'ABC')));
  WriteLn(BoolToStr(SameText('Hallo', 'hALLO'), True));
  WriteLn(BoolToStr(CompareStr('a', 'b') < 0, True));
end.
