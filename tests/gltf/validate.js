// Validate glTF files with the Khronos glTF validator and print what it reports.
//
//   node validate.js VALIDATOR_DIR FILE...
//
// VALIDATOR_DIR is the installed gltf-validator package. For each FILE, one line
// "FILE: E errors, W warnings, I infos, H hints", then one line per issue,
// "FILE: SEVERITY CODE at POINTER: MESSAGE". Exit status 0 when no file has an
// error or a warning, 1 when one has, 2 when a file cannot be read or validated.
'use strict';
const fs = require('fs');
const path = require('path');

const severities = ['error', 'warning', 'info', 'hint'];

async function main(argv) {
    if (argv.length < 2) {
        console.error('usage: node validate.js VALIDATOR_DIR FILE...');
        return 2;
    }
    const validator = require(path.resolve(argv[0]));
    let status = 0;
    for (const file of argv.slice(1)) {
        let report;
        try {
            // Everything lives in the file itself: any external reference is an error.
            report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
                uri: file,
                maxIssues: 0,
                externalResourceFunction: (uri) => Promise.reject(`no external resources: ${uri}`),
            });
        } catch (error) {
            console.log(`${file}: cannot validate: ${error}`);
            status = 2;
            continue;
        }
        const i = report.issues;
        console.log(`${file}: ${i.numErrors} errors, ${i.numWarnings} warnings, ` +
                    `${i.numInfos} infos, ${i.numHints} hints`);
        for (const m of i.messages)
            console.log(`${file}: ${severities[m.severity]} ${m.code} at ${m.pointer || '/'}: ${m.message}`);
        if ((i.numErrors > 0 || i.numWarnings > 0) && status === 0)
            status = 1;
    }
    return status;
}

main(process.argv.slice(2)).then((status) => { process.exitCode = status; });
