program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn('Zeile' + #32 + 'zwei');
  WriteLn(#72#97#108#108#111);
  WriteLn(IntToStr(Length(#13#10)));
end.
