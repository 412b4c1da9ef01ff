// Apple's MacCentralEurRoman, as Perl's Encode has it: made by web/make_tables.pl,
// which says what the fields hold. Not to be edited.
export default {
    name: 'MacCentralEurRoman',
    low: {
    },
    high:
        'ÄĀāÉĄÖÜáąČäčĆćéŹ' +
        'źĎíďĒēĖóėôöõúĚěü' +
        '†°Ę£§•¶ß®©™ę¨≠ģĮ' +
        'įĪ≤≥īĶ∂∑łĻļĽľĹĺŅ' +
        'ņŃ¬√ńŇ∆«»…\u00a0ňŐÕőŌ' +
        '–—“”‘’÷◊ōŔŕŘ‹›řŖ' +
        'ŗŠ‚„šŚśÁŤťÍŽžŪÓÔ' +
        'ūŮÚůŰűŲųÝýķŻŁżĢˇ',
    pairs: {
    },
    longer: {
    },
};
