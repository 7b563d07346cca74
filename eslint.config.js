import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';
import layers from './eslint/layering.js';

export default tseslint.config(
  {
    ignores: [
      'dist/',
      'dist-e2e/',
      'build/',
      'build-*/',
      'node_modules/',
      'standin/',
      'e2e/',
      'src/',
      'tools/gen/',
      'scripts/',
    ],
  },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['web/**/*.{ts,tsx}'],
    languageOptions: { globals: globals.browser },
    plugins: { 'react-hooks': reactHooks, layers },
    rules: {
      ...reactHooks.configs.recommended.rules,
      'layers/layering': 'error',
      'layers/no-cycle': 'error',
      // A component's classes are styled by the sheets it surely loads, and
      // by no rule of a sheet it does not load.
      'layers/sheet-classes': 'error',
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_' },
      ],
      '@typescript-eslint/consistent-type-imports': 'error',
    },
  },
  {
    files: ['*.{js,mjs,ts}', 'eslint/**/*.js', 'bench/**/*.mjs', 'tools/vite/**/*.ts'],
    languageOptions: { globals: globals.node },
  },
);
