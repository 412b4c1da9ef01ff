// Apple's MacGreek, as Perl's Encode has it: made by web/make_tables.pl,
// which says what the fields hold. Not to be edited.
export default {
    name: 'MacGreek',
    low: {
    },
    high:
        'Ä¹²É³ÖÜ΅àâä΄¨çéè' +
        'êë£™îï•½‰ôö¦€ùûü' +
        '†ΓΔΘΛΞΠß®©ΣΪ§≠°·' +
        'Α±≤≥¥ΒΕΖΗΙΚΜΦΫΨΩ' +
        'άΝ¬ΟΡ≈Τ«»…\u00a0ΥΧΆΈœ' +
        '–―“”‘’÷ΉΊΌΎέήίόΏ' +
        'ύαβψδεφγηιξκλμνο' +
        'πώρστθωςχυζϊϋΐΰ\u00ad',
    pairs: {
    },
    longer: {
    },
};
