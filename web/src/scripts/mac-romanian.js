// Apple's MacRomanian, as Perl's Encode has it: made by web/make_tables.pl,
// which says what the fields hold. Not to be edited.
export default {
    name: 'MacRomanian',
    low: {
    },
    high:
        'ÄÅÇÉÑÖÜáàâäãåçéè' +
        'êëíìîïñóòôöõúùûü' +
        '†°¢£§•¶ß®©™´¨≠ĂȘ' +
        '∞±≤≥¥µ∂∑∏π∫ªºΩăș' +
        '¿¡¬√ƒ≈∆«»…\u00a0ÀÃÕŒœ' +
        '–—“”‘’÷◊ÿŸ⁄€‹›Țț' +
        '‡·‚„‰ÂÊÁËÈÍÎÏÌÓÔ' +
        '\uf8ffÒÚÛÙıˆ˜¯˘˙˚¸˝˛ˇ',
    pairs: {
    },
    longer: {
    },
};
